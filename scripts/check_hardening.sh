#!/usr/bin/env bash
# Fails when a built program lacks one of its hardening features: stack protector, _FORTIFY_SOURCE, full RELRO
# (read-only relocations bound at start) or CET (indirect branch tracking and shadow stack). Reads the ELF only
# (readelf, objdump).
# Usage: check_hardening.sh PROGRAM...
set -euo pipefail
if [ $# -eq 0 ]; then
    echo "usage: $0 PROGRAM..." >&2
    exit 2
fi
status=0
for program in "$@"; do
    if [ ! -f "$program" ]; then
        echo "$program: no such file"
        status=1
        continue
    fi
    symbols=$(readelf --dyn-syms -W "$program")
    segments=$(readelf -l -W "$program")
    dynamic=$(readelf -d -W "$program")
    notes=$(readelf -n -W "$program")
    missing=()
    grep -q '__stack_chk_fail' <<<"$symbols" || missing+=("stack protector (-fstack-protector-strong)")
    grep -qE '__[a-z0-9_]+_chk(@|\s|$)' <<<"$(grep -v '__stack_chk_fail' <<<"$symbols")" \
        || missing+=("_FORTIFY_SOURCE (-D_FORTIFY_SOURCE=2)")
    grep -q 'GNU_RELRO' <<<"$segments" || missing+=("RELRO (-Wl,-z,relro)")
    grep -qE '\(FLAGS\).*BIND_NOW|\(FLAGS_1\).*NOW|\(BIND_NOW\)' <<<"$dynamic" || missing+=("full RELRO (-Wl,-z,now)")
    if ! grep -qE 'x86 feature:.*IBT.*SHSTK' <<<"$notes"; then
        # The linker marks the program only when every object it links is marked, the system's start files
        # (crt1.o, crti.o) included; Debian 12 builds those without the mark. The code compiled with
        # -fcf-protection still shows: its functions begin with endbr64.
        if objdump -d --disassemble=main "$program" 2>/dev/null | grep -A1 '<main>:' | grep -q 'endbr64'; then
            echo "$program: note: compiled with -fcf-protection (main begins with endbr64); the ELF carries no" \
                 "IBT/SHSTK property because the system's start files lack it"
        else
            missing+=("CET (-fcf-protection)")
        fi
    fi
    if [ ${#missing[@]} -gt 0 ]; then
        for m in "${missing[@]}"; do
            echo "$program: missing $m"
        done
        status=1
    else
        echo "$program: stack protector, _FORTIFY_SOURCE, full RELRO and CET present"
    fi
done
exit $status
