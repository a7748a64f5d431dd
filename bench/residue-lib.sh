# Shared by residue.sh and trash-residue.sh: their options, the checks made
# before anything is mounted, a mount namespace of their own, and the search
# of a raw image. Sourced; the caller sets the defaults of bin, filesystems,
# tools and passes first.

# residue_options NAME "$@": reads --bin, --fs, --tools, --passes and --runs,
# checks that the bench may mount images, and goes on in a private mount
# namespace, where every mount made stays and goes with it.
residue_options() {
    local name="$1"
    shift
    while [ $# -gt 0 ]; do
        case "$1" in
        --bin) bin="$(realpath "$2")"; shift 2 ;;
        --fs) filesystems="$2"; shift 2 ;;
        --tools) tools="$2"; shift 2 ;;
        --passes) passes="$2"; shift 2 ;;
        --runs) runs="$2"; shift 2 ;;
        *) echo "$name: unknown option $1" >&2; exit 2 ;;
        esac
    done
    [ "$(id -u)" -eq 0 ] || { echo "$name: mounting images needs root" >&2; exit 2; }
    [ "${runs:-1}" -ge 1 ] 2>/dev/null || { echo "$name: --runs must be a number of at least 1" >&2; exit 2; }
    [[ " $tools " != *" ours"* || -x "$bin" ]] || { echo "$name: --bin must name the built bench_residue" >&2; exit 2; }
    if [ -z "${RESIDUE_PRIVATE:-}" ]; then
        exec env RESIDUE_PRIVATE=1 unshare -m --propagation private "$0" --bin "${bin:-none}" --fs "$filesystems" \
            --tools "$tools" --passes "$passes" --runs "${runs:-1}"
    fi
}

# residue_install PACKAGE...: installs those of the Debian packages that are
# missing (the tools compared and the drivers beyond what scripts/setup
# installs for the tests; they serve the bench only).
residue_install() {
    local missing=() p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "installing ${missing[*]}" >&2
    apt-get update -qq >&2
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
}

count_bytes() { # image hex-escaped-pattern
    LC_ALL=C grep -aPo "$2" "$1" | wc -l
}

escaped() { # converts stdin's bytes into \xHH escapes
    od -An -v -tx1 | tr -s ' \n' ' ' | sed 's/^ //; s/ $//; s/ /\\x/g; s/^/\\x/'
}
