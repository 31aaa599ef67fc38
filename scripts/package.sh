#!/usr/bin/env bash
# Release build with warnings as errors, then what a user or a distribution gets from it: the
# install into a temporary prefix (fish finding its completions there, the uninstall through the
# install manifest), a program built against that installed library (not the build tree), the
# Debian package's guards, the package checked, unpacked, installed and run, lintian, and the
# scale-out recipes: GNU parallel on this machine, then over ssh to sshds on loopback addresses.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
work=$(mktemp -d)
made_policy=false
installed_deb=false
cleanup() {
  if $made_policy; then rm -f /usr/sbin/policy-rc.d; fi
  if $installed_deb; then dpkg --remove velk >/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
# The scale-out test starts its own sshd on loopback addresses; installing openssh-server must not
# start the system's ssh service as well, so on a machine whose policy would start it, starts are
# refused for the length of the install.
policy=/usr/sbin/policy-rc.d
if [ "$(id -u)" -eq 0 ] && [ ! -e "$policy" ] \
   && ! dpkg-query -W -f='${Status}' openssh-server 2>/dev/null | grep -q "install ok installed"; then
  printf '#!/bin/sh\nexit 101\n' > "$policy"
  chmod 755 "$policy"
  made_policy=true
fi
scripts/ensure_packages.sh g++ cmake ninja-build pkg-config libyaml-dev libutf8proc-dev python3 \
  dpkg-dev file lintian parallel fish openssh-server openssh-client
if $made_policy; then rm -f "$policy"; made_policy=false; fi
# Its own build folder: the README's install recipes use build-release and build-deb.
build="build-package"

echo "--- release build"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DVELK_STATIC_DEPS=OFF \
  -DVELK_WERROR=ON -DVELK_BUILD_TESTS=OFF >/dev/null
cmake --build "$build"

echo "--- install into a temporary prefix"
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
for f in bin/velk bin/velk-mcp share/man/man1/velk.1.gz share/man/man1/velk-mcp.1.gz share/bash-completion/completions/velk \
         share/zsh/vendor-completions/_velk share/fish/vendor_completions.d/velk.fish \
         share/velk/completions/velk.elv share/velk/completions/velk.ps1 \
         share/doc/velk/README.md share/doc/velk/LICENSE include/velk/velk.h include/velk/version.h; do
  [ -f "$prefix/$f" ] || { echo "not installed: $f"; exit 1; }
done
file "$prefix/bin/velk" | grep -q ", stripped" || { echo "the installed velk is not stripped"; exit 1; }

echo "--- example consumer against the installed library (CMake package and pkg-config)"
cmake -S examples/consumer -B "$work/consumer" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/consumer"
expected='{"metadata":{"name":"web"},"status":{"replicas":3}}'
got=$("$work/consumer/velk_consumer" .metadata.name,.status.replicas < examples/deployment.json)
[ "$got" = "$expected" ] || { echo "consumer printed: $got"; exit 1; }
status=0
"$work/consumer/velk_consumer" .status.replica < examples/deployment.json 2>"$work/consumer.err" || status=$?
[ "$status" -eq 1 ] && grep -q "path_not_found" "$work/consumer.err" || {
  echo "consumer failure: status $status, $(cat "$work/consumer.err")"; exit 1; }
pc_dir=$(dirname "$(find "$prefix" -name velk.pc)")
# shellcheck disable=SC2046
g++ -std=c++17 examples/consumer/main.cpp -o "$work/consumer-pc" $(PKG_CONFIG_PATH=$pc_dir pkg-config --cflags --libs velk)
[ "$("$work/consumer-pc" .status.replicas yaml < examples/deployment.json)" = $'status:\n  replicas: 3' ] || {
  echo "the pkg-config build of the consumer printed something else"; exit 1; }
echo "consumer: built and run against $prefix"

echo "--- fish finds the completions under the prefix with the README's line"
mkdir -p "$work/fish-home/.config/fish"
echo "set -p fish_complete_path $prefix/share/fish/vendor_completions.d" > "$work/fish-home/.config/fish/config.fish"
got=$(env -u XDG_DATA_DIRS -u XDG_CONFIG_HOME HOME="$work/fish-home" PATH="$prefix/bin:$PATH" \
      fish -c 'complete -C "velk --fr"')
[[ "$got" == --from* ]] || { echo "fish completed 'velk --fr' to '$got'"; exit 1; }

echo "--- uninstall through the install manifest"
xargs -d '\n' rm -f < "$build/install_manifest.txt"
left=$(find "$prefix" -type f)
[ -z "$left" ] || { echo "left after the uninstall:"; echo "$left"; exit 1; }
echo "uninstall: no file left under $prefix"

echo "--- Python module: the README's install command, staged in a temporary folder"
DESTDIR=$work/python-root scripts/install_python.sh "$work/python-build" | tee "$work/python-install"
grep -q "installed at $work/python-root/" "$work/python-install" || { echo "the staged module was not the one imported"; exit 1; }

echo "--- Debian package"
tests/package/check_deb_guards.sh "$build" "$work/guards"
(cd "$build" && cpack -G DEB >/dev/null)
version=$("$build/velk" --version | cut -d' ' -f2)
deb=$build/velk_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || { echo "no $deb"; ls "$build"/*.deb; exit 1; }
dpkg-deb -I "$deb"
depends=$(dpkg-deb --field "$deb" Depends)
for library in libyaml libutf8proc libc6; do
  [[ "$depends" == *"$library"* ]] || { echo "the package's Depends lack $library: $depends"; exit 1; }
done
dpkg-deb -c "$deb" > "$work/contents"
for f in ./usr/bin/velk ./usr/bin/velk-mcp ./usr/share/man/man1/velk.1.gz ./usr/share/man/man1/velk-mcp.1.gz ./usr/share/bash-completion/completions/velk \
         ./usr/share/zsh/vendor-completions/_velk ./usr/share/fish/vendor_completions.d/velk.fish \
         ./usr/share/velk/completions/velk.elv ./usr/share/velk/completions/velk.ps1 \
         ./usr/share/doc/velk/README.md ./usr/share/doc/velk/LICENSE ./usr/share/doc/velk/copyright \
         ./usr/share/doc/velk/changelog.gz; do
  grep -q " $f\$" "$work/contents" || { echo "not in the package: $f"; cat "$work/contents"; exit 1; }
done
dpkg-deb -x "$deb" "$work/debroot"
[ "$("$work/debroot/usr/bin/velk" --version)" = "velk $version" ]
[ "$("$work/debroot/usr/bin/velk-mcp" --version)" = "velk-mcp $version" ]
[ "$("$work/debroot/usr/bin/velk" .metadata.name,.status.replicas examples/deployment.json)" = "$expected" ]
echo "package: $deb unpacked and run"
lintian_status=0
lintian --fail-on error --tag-display-limit 0 "$deb" > "$work/lintian" 2>&1 || lintian_status=$?
cat "$work/lintian"
[ "$lintian_status" -eq 0 ] || { echo "lintian reports errors"; exit 1; }


echo "--- the package installed: velk and fish's completions where Debian looks"
if dpkg-query -W -f='${Status}' velk 2>/dev/null | grep -q "install ok installed"; then
  echo "velk is installed on this machine already: its package is left as it is, this check skipped"
else
  installed_deb=true
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$root/$deb" >/dev/null
  [ "$(/usr/bin/velk .metadata.name,.status.replicas examples/deployment.json)" = "$expected" ]
  mkdir -p "$work/fish-plain-home"
  got=$(env -u XDG_DATA_DIRS -u XDG_CONFIG_HOME HOME="$work/fish-plain-home" fish -c 'complete -C "velk --fr"')
  [[ "$got" == --from* ]] || { echo "fish completed 'velk --fr' to '$got' with the package installed"; exit 1; }
  dpkg --remove velk >/dev/null
  installed_deb=false
  echo "package: installed with apt-get, run, fish completions found, removed"
fi

echo "--- scale-out with GNU parallel"
tests/scale/check_parallel.sh "$root/$build/velk" "$work/parallel"
echo "--- scale-out with GNU parallel over ssh to two hosts"
tests/scale/check_ssh_hosts.sh "$root/$build" "$work/ssh"
