#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>

// The test name of a table row: its description (the row's `what`) with every other
// byte than a letter or digit turned into an underscore.
template <typename Row>
std::string caseName(const testing::TestParamInfo<Row>& info)
{
    std::string name;
    for (const char* p = info.param.what; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}
