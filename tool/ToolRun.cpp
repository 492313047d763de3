#include "tool/ToolRun.h"

#include <cstdio>
#include <memory>

#include "cx/Format.h"
#include "engine/cert/CertificateVerifier.h"
#include "engine/db/DBModuleHost.h"
#include "tool/ListMode.h"

namespace {

constexpr int kNotSigned = 255;
constexpr const char* kEmbeddedOnlyNotice =
    "This run checks embedded signatures only; files without one are errors of this run.";

void PrintThumbprint(const Thumbprint& thumbprint) { CX::Print(stdout, "{1}\n", ToText(thumbprint).digits); }

int RunSingleFile(CertificateVerifier& verifier, const CommandLine& commandLine)
{
    SignatureResultList results;
    bool isSigned = false;
    CX::Status status = verifier.VerifyFile(commandLine.inputFile, isSigned, &results);
    if (status.IsError()) {
        CX::Print(stdout, "Error {1} {2}\n", status.code, status.message);
        return kNotSigned;
    }
    if (!isSigned) return kNotSigned;

    bool first = true;
    for (const SignatureResult& result : results) {
        if (!commandLine.detail) {
            if (!result.thumbprints.empty()) PrintThumbprint(result.thumbprints.front());
            continue;
        }
        if (!first) CX::Print(stdout, "\n");
        first = false;
        for (const Thumbprint& thumbprint : result.thumbprints) PrintThumbprint(thumbprint);
    }
    return 0;
}

}  // namespace

int RunTool(const CommandLine& commandLine)
{
    CertificateVerifier verifier;
    TQ::OwnedDBModule dbModule = TQ::CreateDBModule();
    TQ::IEngineModule& module = TQ::AsEngineModule(*dbModule);

    CX::Status status = module.Init(nullptr);
    if (status.IsError()) {
        CX::Print(stdout, "Init DB error {1} {2}", status.code, status.message);
        // Uninit releases only what the failed Init had opened; it always succeeds.
        (void)module.Uninit(1);
        return static_cast<int>(status.code);
    }

    status = verifier.Init(dbModule.get(), commandLine.catalogsDirectory);
    int storeFailure = 0;
    if (status.IsError()) {
        CX::Print(stdout, "CertificateVerifier error {1} {2}", status.code, status.message);
        if (!verifier.VerifiesEmbeddedOnly()) {
            (void)module.Uninit(1);  // always succeeds
            return static_cast<int>(status.code);
        }
        // Embedded signatures do not need the store: they are still answered, and the run ends with
        // the store's code, since catalog signatures were not checked.
        CX::Print(stdout, "\n{1}\n", kEmbeddedOnlyNotice);
        storeFailure = static_cast<int>(status.code);
    }

    int exitCode = kNotSigned;
    if (commandLine.listFile != nullptr) {
        // List mode always ends with 255 and its report stays as it is; why it stopped early goes to
        // standard error.
        status = ListMode(verifier, stdout).Run(commandLine.listFile);
        if (status.IsError()) CX::Print(stderr, "Error {1} {2}\n", status.code, status.message);
    } else {
        exitCode = RunSingleFile(verifier, commandLine);
    }

    (void)module.Uninit(1);  // always succeeds
    return storeFailure != 0 ? storeFailure : exitCode;
}
