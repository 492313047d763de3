#include <gtest/gtest.h>

#include <string>

#include "platform/Errors.h"
#include "platform/Module.h"
#include "platform/Time.h"

namespace {

TEST(Time, CounterIsMonotonicAndLocalTimeIsInRange)
{
    Platform::LARGE_INTEGER frequency, first, second;
    ASSERT_TRUE(Platform::QueryPerformanceFrequency(&frequency));
    EXPECT_GT(frequency.QuadPart, 0);
    ASSERT_TRUE(Platform::QueryPerformanceCounter(&first));
    ASSERT_TRUE(Platform::QueryPerformanceCounter(&second));
    EXPECT_GE(second.QuadPart, first.QuadPart);

    Platform::SYSTEMTIME now;
    Platform::GetLocalTime(&now);
    EXPECT_GE(now.wYear, 2000);
    EXPECT_TRUE(now.wMonth >= 1 && now.wMonth <= 12);
    EXPECT_TRUE(now.wDay >= 1 && now.wDay <= 31);
    EXPECT_LE(now.wDayOfWeek, 6);
    EXPECT_LE(now.wHour, 23);
    EXPECT_LE(now.wMinute, 59);
    EXPECT_LE(now.wSecond, 59);
    EXPECT_LE(now.wMilliseconds, 999);
}

TEST(Module, FileNameOfTheRunningExecutableAndTruncation)
{
    char16_t buffer[4096];
    Platform::DWORD length = Platform::GetModuleFileNameW(nullptr, buffer, 4096);
    ASSERT_GT(length, 0u);
    std::u16string path(buffer, length);
    EXPECT_EQ(path[0], u'/');
    EXPECT_NE(path.find(u"platform_tests"), std::u16string::npos);
    EXPECT_EQ(buffer[length], 0);

    // Too small: the first size - 1 characters, a NUL, the size returned and the error set.
    char16_t small[6];
    EXPECT_EQ(Platform::GetModuleFileNameW(nullptr, small, 6), 6u);
    EXPECT_EQ(Platform::GetLastError(), Platform::ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(std::u16string(small), path.substr(0, 5));

    // Exactly the length is still too small: the NUL needs a place.
    EXPECT_EQ(Platform::GetModuleFileNameW(nullptr, buffer, length), length);
    EXPECT_EQ(Platform::GetLastError(), Platform::ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(Platform::GetModuleFileNameW(nullptr, buffer, length + 1), length);

    int other = 0;
    EXPECT_EQ(Platform::GetModuleFileNameW(&other, buffer, 4096), 0u);
    EXPECT_EQ(Platform::GetLastError(), Platform::ERROR_MOD_NOT_FOUND);
}

}  // namespace
