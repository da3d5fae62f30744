// Rows of a parameterised test carry a name, used for the test's name and
// printed in place of the row's bytes.
#pragma once

#include <gtest/gtest.h>

#include <concepts>
#include <ostream>
#include <string>

namespace vantrel::test_support {

struct NamedCase {
    const char* name;
};

// Found through the base class; more constrained than GoogleTest's own.
template <std::derived_from<NamedCase> Row>
void PrintTo(const Row& row, std::ostream* os)
{
    *os << row.name;
}

struct CaseName {
    template <class Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& row) const
    {
        return row.param.name;
    }
};

}  // namespace vantrel::test_support
