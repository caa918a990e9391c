/*
 * Joins a relative path to one of two directories fixed at compile time.
 */
#include "support/test_paths.h"

std::string test_source_path(const std::string& rel) { return std::string(VELT_SOURCE_DIR) + "/" + rel; }
std::string test_shared_path(const std::string& rel) { return std::string(VELT_SHARED_DIR) + "/" + rel; }
