#!/usr/bin/env bash
# Every file and folder of the source tree that the README and docs/ name
# exists: the paths in `code spans` and the targets of links, from the root.
# A span is taken for a path when it has a slash and no blank; a single name
# with a slash after it ("drums/", a sub-folder named where its room is) and
# what lies outside the tree (build/..., ~/..., /usr/...), addresses and
# patterns (<name>, *) are passed over.
#
#   docs-paths.sh <source root>
set -uo pipefail

if [ $# -ne 1 ] || [ ! -f "$1/README.md" ]; then
    echo "usage: docs-paths.sh <source root>" >&2
    exit 2
fi
root="$(cd "$1" && pwd)"
cd "$root" || exit 2

failed=0
checked=0
for doc in README.md docs/*.md; do
    [ -f "$doc" ] || continue
    while IFS= read -r path; do
        case "$path" in
            */* | */) ;;
            *) continue ;;
        esac
        case "$path" in
            build/* | "~"* | /* | http*:* | "#"* | *"<"* | *"*"* | *"$"* | *" "*) continue ;;
        esac
        [[ "$path" =~ ^[^/]+/$ ]] && continue
        path="${path%%#*}"
        checked=$((checked + 1))
        if [ ! -e "$path" ]; then
            echo "$doc names $path, which does not exist"
            failed=1
        fi
    done < <(grep -o '`[^`]*`' "$doc" | tr -d '`'
        grep -oE '\]\([^)]+\)' "$doc" | sed -E 's/^\]\((.*)\)$/\1/')
done
if [ "$checked" -eq 0 ]; then
    echo "no paths found in the README and docs/"
    failed=1
fi
[ "$failed" -eq 0 ] && echo "$checked paths named in the README and docs/ exist"
exit "$failed"
