# Installs what building and testing Kelb needs on a Debian machine (sourced by the scripts).
# hfsutils: the floppy tests' disk images. libsdl2-dev: the window, keyboard and mouse; xvfb,
# libx11-dev, xdotool and x11-apps (xwd): the tests that run the program in a real X server of
# their own, type into its window, photograph it and close it.
kelb_packages="cmake ninja-build g++ libgtest-dev binutils-m68k-linux-gnu gcc-m68k-linux-gnu hfsutils libsdl2-dev xvfb libx11-dev xdotool x11-apps"
# The fuzz targets' compiler and libFuzzer's runtime (scripts/fuzz.sh).
kelb_fuzz_packages="clang libclang-rt-dev"

# Installs the packages named, or the build's own when none are named.
kelb_install_packages() {
  local missing=""
  for package in ${*:-$kelb_packages}; do
    dpkg -s "$package" >/dev/null 2>&1 || missing="$missing $package"
  done
  [ -z "$missing" ] && return 0
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -q
  $sudo apt-get install -y -q --no-install-recommends $missing
}

kelb_jobs() { nproc 2>/dev/null || echo 4; }
