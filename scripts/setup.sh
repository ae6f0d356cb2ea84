# Installs what building and testing Kelb needs on a Debian machine (sourced by the scripts).
# What the program itself needs: the compilers, CMake with Ninja, and SDL2 for the window,
# keyboard and mouse.
kelb_run_packages="cmake ninja-build g++ libsdl2-dev"
# What the tests need besides: GoogleTest; the m68k cross tools, which build the guest code;
# hfsutils, the floppy tests' disk images; xvfb, libx11-dev, xdotool and x11-apps (xwd), the
# tests that run the program in a real X server of their own, type into its window, photograph
# it and close it.
kelb_test_packages="libgtest-dev binutils-m68k-linux-gnu gcc-m68k-linux-gnu hfsutils xvfb libx11-dev xdotool x11-apps"
kelb_packages="$kelb_run_packages $kelb_test_packages"
# The fuzz targets' compiler and libFuzzer's runtime (scripts/fuzz.sh).
kelb_fuzz_packages="clang libclang-rt-dev"

# Installs those of the packages named that are missing. What apt says goes to the error
# stream, so that a script's standard output is its program's alone.
kelb_install_packages() {
  local missing=""
  for package in "$@"; do
    dpkg -s "$package" >/dev/null 2>&1 || missing="$missing $package"
  done
  [ -z "$missing" ] && return 0
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -q >&2
  $sudo apt-get install -y -q --no-install-recommends $missing >&2
}

kelb_jobs() { nproc 2>/dev/null || echo 4; }

# The fuzz run's time for each target, from KELB_FUZZ_SECONDS (30 when unset or empty): a whole
# number of seconds from 1 to 60. Anything else is said on the error stream and gives status 2,
# since libFuzzer would take 0, a negative number or text as no limit at all.
kelb_fuzz_seconds() {
  local value="${KELB_FUZZ_SECONDS:-30}"
  local digits="${value#"${value%%[!0]*}"}"  # without leading zeros, so that 08 is eight
  if [[ ! "$value" =~ ^[0-9]+$ ]] || [ "${#digits}" -gt 2 ] || [ "${digits:-0}" -lt 1 ] || [ "$digits" -gt 60 ]; then
    echo "KELB_FUZZ_SECONDS must be a whole number of seconds from 1 to 60, not \"$value\"." >&2
    return 2
  fi
  echo "$digits"
}
