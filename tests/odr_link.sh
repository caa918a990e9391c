#!/usr/bin/env bash
# The linker launcher of a build with VELT_ODR_CHECK (GCC): before a program's
# own link, an incremental link-time-optimisation link of the same objects and
# static libraries, in which GCC compares every type and declaration that its
# translation units share by name; two different definitions under one name
# fail the build. That link makes no code and is thrown away. Shared libraries
# (none of them ours) cannot join it and are left out, as is the sanitizer
# runtime; the program's own link then runs as it stands.
set -euo pipefail
check=()
target=
previous=
for arg in "$@"; do
  if [ "$previous" = "-o" ] && [ -z "$target" ]; then
    target=$arg
    arg=$arg.odr.o
  fi
  previous=$arg
  case "$arg" in
    *.so | *.so.* | -fno-lto | -fsanitize=*) ;;
    *) check+=("$arg") ;;
  esac
done
"${check[@]}" -flto -r -flinker-output=rel -Werror=odr -Werror=lto-type-mismatch
rm -f "$target.odr.o"
exec "$@"
