# Shared by scripts/run and scripts/test: package installs and the build.
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="$(nproc)"

# install_packages KIND...: installs every package of scripts/packages.txt of one of the kinds
# ("run", "test", ...; a package of several kinds lists them with commas) that is not installed yet.
install_packages() {
  local wanted=() missing=() p kind k
  while read -r p kind _; do
    [[ -z "$p" || "$p" == \#* ]] && continue
    for k in "$@"; do [[ ",$kind," == *",$k,"* ]] && wanted+=("$p"); done
  done < "$root/scripts/packages.txt"
  for p in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [[ ${#missing[@]} -eq 0 ]] && return 0
  local sudo=""
  [[ "$(id -u)" -ne 0 ]] && sudo="sudo"
  echo "Installing: ${missing[*]}" >&2
  # jackd2 asks about realtime limits unless told beforehand.
  echo "jackd2 jackd/tweak_rt_limits boolean false" | $sudo debconf-set-selections 2>/dev/null || true
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
}

# configure_build DIR CMAKE-ARGS...: configures DIR once (again only when the arguments change), then builds.
configure_build() {
  local dir="$1"; shift
  local args="$*"
  if [[ ! -f "$dir/build.ninja" || "$(cat "$dir/.korvel-args" 2>/dev/null)" != "$args" ]]; then
    cmake -S "$root" -B "$dir" -G Ninja "$@" >/dev/null
    echo "$args" > "$dir/.korvel-args"
  fi
  cmake --build "$dir" -j "$jobs"
}
