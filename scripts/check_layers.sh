#!/usr/bin/env bash
# Fails when a file under src/ includes a header of a layer above its own (the order in cmake/layers.txt).
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"
grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[a-z_]+/' src |
    awk -v order="$(grep -E '^[a-z_]+$' cmake/layers.txt | tr '\n' ' ')" '
        BEGIN { n = split(order, names, " "); for (i = 1; i <= n; i++) rank[names[i]] = i }
        {
            split($0, parts, ":")
            split(parts[1], path, "/")
            own = path[2]
            match($0, /"[a-z_]+\//)
            included = substr($0, RSTART + 1, RLENGTH - 2)
            if ((own in rank) && (included in rank) && rank[included] > rank[own]) {
                print parts[1] ":" parts[2] ": " own " includes " included ", a layer above it"
                bad = 1
            }
        }
        END { if (bad) exit 1; print "layer order holds" }'
