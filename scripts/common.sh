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

# build PRESET [TARGET...] leaves the preset's folder in $build_dir. Progress goes to standard error. It runs as many
# jobs at once as CMAKE_BUILD_PARALLEL_LEVEL says, else one for each processor.
build() {
    local preset=$1
    shift
    build_dir=$root/build
    [[ $preset == release ]] || build_dir+=-$preset
    {
        install_packages
        cmake -S "$root" --preset "$preset" --log-level=WARNING >/dev/null
        ninja -C "$build_dir" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" "$@"
    } >&2
}
