#!/usr/bin/env bash
# The fuzz targets' short run for CI: each target for VELT_FUZZ_SECONDS (30).
exec "$(dirname "$0")/run.sh" "${VELT_FUZZ_SECONDS:-30}"
