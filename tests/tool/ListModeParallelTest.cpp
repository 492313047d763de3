// The report of a list run does not depend on how many files are verified at once.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "engine/cert/CertificateVerifier.h"
#include "tests/engine/cert/CertEngineTestSupport.h"
#include "tests/tool/ToolSandbox.h"
#include "tool/ListMode.h"

namespace {

struct FileClose {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

TEST(ListModeParallel, ReportIsByteForByteTheSequentialOne)
{
    const Fixtures::TestPki& pki = Fixtures::SharedTestPki();
    Fixtures::TempDir dir;
    Fixtures::UseAnchors({&pki.root}, dir);
    Fixtures::SampleTreeOptions options;
    options.embeddedOnly = 5;
    options.catalogOnly = 5;
    options.both = 3;
    options.flatCatalogOnly = 3;
    options.unsignedFiles = 5;
    const Fixtures::SampleTree tree = Fixtures::BuildSampleTree(dir.Path() + "/tree", pki, options);
    dir.Write("tree/files/plain/x.ni.dll", Fixtures::BuildPe());
    dir.Write("tree/files/plain/abc", Fixtures::BuildPe());  // never examined
    // The last level the walk can read lists a file that cannot be opened and a folder that
    // cannot be read: both are error lines.
    const DeepTree deep(dir.MakeDirectory("tree/files/deep"), 17, true);
    const std::string list =
        dir.WriteText("list.txt", "\"" + tree.filesDir + "\" \"" + tree.catalogsDir + "\"\n" + "onefield\n" + "\"" +
                                      dir.Path() + "/tree\" again\n" + "\"" + dir.Path() + "/missing\" none\n");

    CatalogOnlyModule module(dir.MakeDirectory("db"));
    ASSERT_TRUE(module.InitStatus().IsOk());
    CertificateVerifier verifier;
    ASSERT_TRUE(verifier.Init(module.Get(), Wide(tree.catalogsDir).c_str()).IsOk());

    auto report = [&](unsigned workers) {
        std::unique_ptr<std::FILE, FileClose> out(std::tmpfile());
        EXPECT_TRUE(ListMode(verifier, out.get(), workers).Run(Wide(list).c_str()).IsOk());
        std::string text(static_cast<std::size_t>(std::ftell(out.get())), '\0');
        std::rewind(out.get());
        EXPECT_EQ(std::fread(text.data(), 1, text.size(), out.get()), text.size());
        return text;
    };
    const std::string sequential = report(1);
    for (const char* expected :
         {"\nError 13 \"", "\nError 206 \"", "Error on line onefield\n", "Unsigned NI files:2\n"})
        EXPECT_NE(sequential.find(expected), std::string::npos) << expected << "\n" << sequential;
    for (unsigned workers : {2u, 3u, 8u}) EXPECT_EQ(report(workers), sequential) << workers << " workers";
}

}  // namespace
