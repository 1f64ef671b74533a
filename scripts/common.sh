# Shared by the scripts in this folder.

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# install_packages [PACKAGE...] installs what is missing of packages.txt and of those named.
install_packages() {
    local missing=() package
    while read -r package; do
        dpkg-query -W -f '${Status}' "$package" 2>/dev/null | grep -q 'ok installed' || missing+=("$package")
    done < <(grep -v '^#' "$root/scripts/packages.txt"; (($# == 0)) || printf '%s\n' "$@")
    ((${#missing[@]})) || return 0

    local as_root=()
    ((EUID == 0)) || as_root=(sudo)
    echo "Installing ${missing[*]}"
    "${as_root[@]}" apt-get update -qq
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# build [--quiet] PRESET [TARGET...] leaves the preset's folder in $build_dir. Progress goes to standard error; with
# --quiet a build with nothing to do prints nothing, and one with work to do prints its progress as usual. It runs as
# many jobs at once as CMAKE_BUILD_PARALLEL_LEVEL says, else one for each processor.
build() {
    local quiet=false
    if [[ $1 == --quiet ]]; then
        quiet=true
        shift
    fi
    local preset=$1
    shift
    build_dir=$root/build
    [[ $preset == release ]] || build_dir+=-$preset
    local ninja=(ninja -C "$build_dir" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}")
    {
        install_packages
        cmake -S "$root" --preset "$preset" --log-level=WARNING >/dev/null
        if $quiet; then
            # The lines that ninja prints on every build, whether or not it has work to do.
            "${ninja[@]}" "$@" | sed -u -e '/^ninja: Entering directory /d' -e '/^ninja: no work to do\.$/d' \
                -e '/^\[0\/[0-9]*\] Re-checking globbed directories\.\.\.$/d'
        else
            "${ninja[@]}" "$@"
        fi
    } >&2
}
