#!/usr/bin/env bash
# A Debian package must never be written without its computed Depends. Checks both guards of the
# packaging rules: cpack stops with a message naming what to install when file or dpkg-shlibdeps is
# missing (each hidden from cpack alone, in a private mount namespace), and the post-build check
# removes a package whose Depends field is empty.
# Usage: tests/package/check_deb_guards.sh BUILD_DIR WORK_DIR   (BUILD_DIR configured and built)
set -euo pipefail
build=$(realpath "$1")
work=$2
source_dir=$(dirname "$(realpath "$0")")/../..
mkdir -p "$work"
# CMake wraps its messages: look for a phrase in the output joined into one line.
says() { tr '\n' ' ' < "$1" | tr -s ' ' | grep -qF "$2"; }

# A readable file that may not be executed, bound over a program, hides it from find_program.
not_program=$work/not-a-program
: > "$not_program"
chmod 644 "$not_program"
if unshare -m true 2>/dev/null; then
  missing_cases=(
    "dpkg-shlibdeps|apt-get install dpkg-dev"
    "file|apt-get install file"
    "file dpkg-shlibdeps|apt-get install file dpkg-dev"
  )
  for case in "${missing_cases[@]}"; do
    hidden=${case%%|*}
    advice=${case#*|}
    paths=()
    for program in $hidden; do paths+=("$(command -v "$program")"); done
    rm -f "$build"/*.deb
    status=0
    # shellcheck disable=SC2016
    unshare -m sh -c 'not_program=$1; build=$2; shift 2
                      for p; do mount --bind "$not_program" "$p"; done
                      cd "$build" && cpack -G DEB' sh "$not_program" "$build" "${paths[@]}" \
      > "$work/cpack.out" 2>&1 || status=$?
    if [ "$status" -eq 0 ] || ! says "$work/cpack.out" "$advice"; then
      echo "cpack without $hidden: status $status, and no '$advice' in:"; cat "$work/cpack.out"; exit 1
    fi
    if compgen -G "$build/*.deb" >/dev/null; then
      echo "cpack without $hidden still wrote a package:"; ls "$build"/*.deb; exit 1
    fi
  done
  echo "deb guards: cpack stops and names the packages when file or dpkg-shlibdeps is missing"
elif [ -n "${CI:-}" ]; then
  echo "cannot make a mount namespace (unshare -m) to hide file and dpkg-shlibdeps from cpack"; exit 1
else
  echo "deb guards: no mount namespace here (unshare -m), so cpack was not run without its programs"
fi

# The post-build check on packages made here, with and without a Depends field.
depends_cases=(
  "without||fail"
  "with|libc6|keep"
)
for case in "${depends_cases[@]}"; do
  IFS='|' read -r name depends outcome <<< "$case"
  root=$work/fake-$name
  mkdir -p "$root/DEBIAN"
  {
    echo "Package: velk-guard-$name"
    echo "Version: 1"
    echo "Architecture: all"
    echo "Maintainer: nobody <nobody@velk.invalid>"
    [ -n "$depends" ] && echo "Depends: $depends"
    echo "Description: a package for the Depends check"
  } > "$root/DEBIAN/control"
  deb=$work/fake-$name.deb
  dpkg-deb --root-owner-group --build "$root" "$deb" >/dev/null
  status=0
  cmake -DCPACK_PACKAGE_FILES="$deb" -P "$source_dir/cmake/velk_package_depends.cmake" > "$work/check.out" 2>&1 \
    || status=$?
  case "$outcome" in
    fail) [ "$status" -ne 0 ] && [ ! -e "$deb" ] && says "$work/check.out" "without a Depends field" ;;
    keep) [ "$status" -eq 0 ] && [ -e "$deb" ] ;;
  esac || { echo "Depends check on a package $name Depends: status $status"; cat "$work/check.out"; exit 1; }
done
echo "deb guards: a package written without Depends is removed and packaging fails"
