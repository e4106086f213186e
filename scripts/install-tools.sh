# Usage: source scripts/install-tools.sh; install_missing_tools
#        bash scripts/install-tools.sh --help
#
# Installs, through apt-get, what building and testing need and the machine
# lacks: cmake, g++, and when tests are wanted GoogleTest, the tools the
# install checks use (man, and lintian for the package), the linters
# (clang-format, clang-tidy), clang with its libFuzzer runtime, strace
# (the power-loss test records the program's system calls) and ccache (the
# builds' compiler cache, kept in ~/.cache/ccache across clones). Sourced by
# the run and test scripts; `need_tests=1` asks for the test tools.
#
# More in CONTRIBUTING.md.
install_missing_tools() {
  local missing=()
  command -v cmake >/dev/null 2>&1 || missing+=(cmake)
  command -v g++ >/dev/null 2>&1 || missing+=(g++)
  command -v make >/dev/null 2>&1 || missing+=(make)
  if [ "${need_tests:-0}" = 1 ]; then
    dpkg -s libgtest-dev >/dev/null 2>&1 || missing+=(libgtest-dev)
    command -v man >/dev/null 2>&1 || missing+=(man-db)
    command -v lintian >/dev/null 2>&1 || missing+=(lintian)
    command -v clang-format-14 >/dev/null 2>&1 || command -v clang-format >/dev/null 2>&1 ||
      missing+=(clang-format)
    command -v clang-tidy-14 >/dev/null 2>&1 || command -v clang-tidy >/dev/null 2>&1 ||
      missing+=(clang-tidy)
    command -v clang++ >/dev/null 2>&1 || missing+=(clang)
    dpkg -s libclang-rt-14-dev >/dev/null 2>&1 || missing+=(libclang-rt-14-dev)
  fi
  if [ "${need_tests:-0}" = 1 ] && ! command -v strace >/dev/null 2>&1; then
    missing+=(strace)
  fi
  if [ "${need_tests:-0}" = 1 ] && ! command -v ccache >/dev/null 2>&1; then
    missing+=(ccache)
  fi
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "installing ${missing[*]} with apt-get"
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "${missing[@]}"
}

# Run rather than sourced, it only says what it is for.
if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  case ${1:-} in
    -h | --help)
      # The usage: the comment at the top of this file.
      sed -n '1,/^install_missing_tools()/{/^#/s/^# \{0,1\}//p}' "${BASH_SOURCE[0]}"
      exit 0
      ;;
    *)
      echo "install-tools: to be sourced by the run scripts (see bash scripts/install-tools.sh --help)" >&2
      exit 2
      ;;
  esac
fi
