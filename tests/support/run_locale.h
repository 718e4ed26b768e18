// The locale a test run names (CTest's zh_CN runs set LC_ALL), checked to be
// in effect: under Wine a locale the machine lacks gives a Western code page,
// and the run would test that path again.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

#include "system/codepage_decoder.h"
#include "system/document_encoding.h"

namespace sl::test {

// Fails the test when the run names a Chinese locale and the system's legacy
// code page is not that of a Chinese system.
inline void ExpectTheRunsChineseLocale() {
  const char* named = std::getenv("LC_ALL");
  if (named == nullptr || !std::string_view(named).starts_with("zh_CN")) return;
  EXPECT_EQ(EncodingName(SystemLegacyEncoding()), EncodingName(Encoding::kGbk))
      << "the locale " << named << " is missing";
}

}  // namespace sl::test
