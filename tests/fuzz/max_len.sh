# fuzz_max_len TARGET: the longest input a target is given. A help file
# needs room for thousands of lines; the configuration reader's blocks of
# 1024 bytes and lines of any length show within 4 KB, and longer inputs
# would only make each of its 54 scans of the file slower.
fuzz_max_len() {
  case "$1" in
    cfg_load) echo 4096 ;;
    *) echo 20000 ;;
  esac
}
