// Paths of the source tree and of the shared test data, for tests.
#pragma once
#include <string>

std::string test_source_path(const std::string& rel);
std::string test_shared_path(const std::string& rel);
