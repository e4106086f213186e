# Installs, through apt-get, what building and testing need and the machine
# lacks: cmake, g++, and GoogleTest and strace (the power-loss test records
# the program's system calls) when tests are wanted. Sourced by the run and
# test scripts; `need_tests=1` asks for the test tools.
install_missing_tools() {
  local missing=()
  command -v cmake >/dev/null 2>&1 || missing+=(cmake)
  command -v g++ >/dev/null 2>&1 || missing+=(g++)
  command -v make >/dev/null 2>&1 || missing+=(make)
  if [ "${need_tests:-0}" = 1 ] && ! dpkg -s libgtest-dev >/dev/null 2>&1; then
    missing+=(libgtest-dev)
  fi
  if [ "${need_tests:-0}" = 1 ] && ! command -v strace >/dev/null 2>&1; then
    missing+=(strace)
  fi
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "installing ${missing[*]} with apt-get"
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "${missing[@]}"
}
