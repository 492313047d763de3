#pragma once
// In-process set-up for the verifier and the catalog processor: a catalog-only database module in
// a temporary folder, and a log output that keeps the lines the engine writes.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "cx/log/IOutput.h"
#include "cx/log/Logger.h"
#include "engine/db/DBModule.h"
#include "tests/fixtures/Fixtures.h"

class CapturedLog : public CX::Log::IOutput {
public:
    CapturedLog() { EXPECT_TRUE(CX::Log::Logger::Instance().AttachOutput(this, nullptr).IsOk()); }
    ~CapturedLog() override { EXPECT_TRUE(CX::Log::Logger::Instance().DetachOutput(this).IsOk()); }

    CX::Status Write(std::uint32_t, const char* channel, const char* line, std::uint32_t length) override
    {
        std::lock_guard guard(lock_);
        lines_.push_back(std::string(channel) + "|" + std::string(line, length));
        return CX::Status::Ok();
    }

    // Lines of a channel, the layout prefix up to ": " removed.
    std::vector<std::string> Messages(const std::string& channel)
    {
        std::lock_guard guard(lock_);
        std::vector<std::string> out;
        for (const std::string& line : lines_) {
            if (line.rfind(channel + "|", 0) != 0) continue;
            std::string text = line.substr(channel.size() + 1);
            const std::size_t colon = text.find("] : ");
            if (colon != std::string::npos) text = text.substr(colon + 4);
            if (!text.empty() && text.back() == '\n') text.pop_back();
            out.push_back(text);
        }
        return out;
    }

private:
    std::mutex lock_;
    std::vector<std::string> lines_;
};

// A catalog-only module whose database lives in its own folder.
class CatalogOnlyModule {
public:
    explicit CatalogOnlyModule(const std::string& directory)
        : module_(std::make_unique<TQ::DBModule>(TQ::DBModule::Options{directory, {}}))
    {
        initStatus_ = module_->Init(nullptr);
    }
    ~CatalogOnlyModule() { EXPECT_TRUE(module_->Uninit(1).IsOk()); }
    CatalogOnlyModule(const CatalogOnlyModule&) = delete;
    CatalogOnlyModule& operator=(const CatalogOnlyModule&) = delete;

    TQ::DBModule* Get() { return module_.get(); }
    const CX::Status& InitStatus() const { return initStatus_; }

private:
    std::unique_ptr<TQ::DBModule> module_;
    CX::Status initStatus_;
};

inline std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }
