#!/bin/sh
# Remakes the archive fixtures in archives/ with the system's 7z (Debian's p7zip-full). The tests
# use the committed files and never run this. Run it from anywhere: sh make_archives.sh
#
#   good.zip          "DebugInfo.so" (2000 numbered lines, Deflate) and "readme.txt"
#   dotdot.zip        first item named "../evil"
#   absolute.zip      first item named "/tmp/tarvelin-fixture-evil"
#   symlink.zip       first item a symbolic link "DebugInfo.so" -> "../outside" (-snl)
#   folder_first.zip  first item the folder "lib", then "lib/DebugInfo.so"
#   bomb.zip          "DebugInfo.so": 1 GiB of zeros, BZip2, about a kilobyte
#   truncated.zip     good.zip cut after its first half
#
# 7z refuses to store "../" and absolute names, so those two are stored under names of the same
# length and the name bytes are patched afterwards, in the local header and in the central
# directory (a Zip checksum covers the data, not the name).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
out="$here/archives"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"
rm -f "$out"/*.zip

# Same times every run, so a remake changes nothing that was not meant to change.
stamp=202001010000

lines() { i=1; while [ "$i" -le 2000 ]; do echo "DebugInfo line $i"; i=$((i + 1)); done; }

cd "$work"
lines > DebugInfo.so
echo "made by 7z" > readme.txt
touch -t "$stamp" DebugInfo.so readme.txt
7z a -tzip -mm=Deflate -bd -bso0 "$out/good.zip" DebugInfo.so readme.txt

patch_name() {  # archive, stored name, wanted name (same length)
  python3 - "$1" "$2" "$3" <<'PY'
import sys
path, old, new = sys.argv[1], sys.argv[2].encode(), sys.argv[3].encode()
assert len(old) == len(new)
data = open(path, "rb").read()
assert data.count(old) == 2, data.count(old)  # local header and central directory
open(path, "wb").write(data.replace(old, new))
PY
}

echo evil > zzzevil
touch -t "$stamp" zzzevil
7z a -tzip -bd -bso0 "$out/dotdot.zip" zzzevil
patch_name "$out/dotdot.zip" zzzevil ../evil

cp zzzevil xtmpxtarvelin-fixture-evil
touch -t "$stamp" xtmpxtarvelin-fixture-evil
7z a -tzip -bd -bso0 "$out/absolute.zip" xtmpxtarvelin-fixture-evil
patch_name "$out/absolute.zip" xtmpxtarvelin-fixture-evil /tmp/tarvelin-fixture-evil

mkdir links
ln -s ../outside links/DebugInfo.so
touch -h -t "$stamp" links/DebugInfo.so
(cd links && 7z a -tzip -snl -bd -bso0 "$out/symlink.zip" DebugInfo.so)

mkdir lib
cp DebugInfo.so lib/
touch -t "$stamp" lib/DebugInfo.so lib
7z a -tzip -bd -bso0 "$out/folder_first.zip" lib

mkdir bomb
truncate -s 1G bomb/DebugInfo.so  # sparse: no disk space
touch -t "$stamp" bomb/DebugInfo.so
(cd bomb && 7z a -tzip -mm=BZip2 -bd -bso0 "$out/bomb.zip" DebugInfo.so)

size=$(wc -c < "$out/good.zip")
head -c $((size / 2)) "$out/good.zip" > "$out/truncated.zip"

for f in "$out"/*.zip; do 7z l -slt "$f" | sed '1,/^----------$/d' | grep -E '^(Path|Folder|Size|Attributes) = ' | sed "s|^|$(basename "$f"): |"; done
