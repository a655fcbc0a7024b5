# Sourced by scripts/test.sh --sanitize (or by hand before running a sanitized binary): where the
# sanitizers write, what they skip, and a check at exit that fails the run on any report.
# Every report goes to a file of its own (<kind>.<pid>), also from child processes whose output no
# test shows: the agents and servers the tests start are sanitized too.
sanitizer_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
sanitizer_reports=${SANITIZER_REPORTS:-${BUILD_DIR:-$PWD}/sanitizer-reports}
rm -rf "$sanitizer_reports"
mkdir -p "$sanitizer_reports"
# GLib, GStreamer and OpenSSL are built without frame pointers: the fast unwinder stops in them
# after a frame or two. Add fast_unwind_on_malloc=0 by hand to see a leak's whole stack; the run
# doubles, and the QML tests no longer finish within their time-out.
export ASAN_OPTIONS="log_path=$sanitizer_reports/asan:check_initialization_order=1:detect_leaks=1"
export LSAN_OPTIONS="suppressions=$sanitizer_dir/lsan.supp:print_suppressions=0"
# GCC's UBSan runtime hands its log_path to AddressSanitizer's report file (whichever starts last
# wins), so both name the same one; UBSan's own reports are filed by the hook every sanitized
# program carries (ubsan_report_file.cpp) into LUMIVO_SANITIZER_REPORTS.
export UBSAN_OPTIONS="log_path=$sanitizer_reports/asan:print_stacktrace=1:halt_on_error=1:suppressions=$sanitizer_dir/ubsan.supp"
export LUMIVO_SANITIZER_REPORTS=$sanitizer_reports

sanitizer_check_reports() {
  local status=$? log
  # Runs under the caller's `set -e -o pipefail`: a search that finds nothing must not end it here.
  set +e +o pipefail
  # Some reports reach only the test's own output: look there too.
  for log in "${BUILD_DIR:-$PWD}"/Testing/Temporary/LastTest*.log; do
    grep -q -E "runtime error:|ERROR: (Address|Leak)Sanitizer" "$log" 2>/dev/null &&
      cp "$log" "$sanitizer_reports/in-test-output.$(basename "$log")"
  done
  if compgen -G "$sanitizer_reports/*" >/dev/null; then
    echo "sanitizer reports (in $sanitizer_reports):" >&2
    for report in "$sanitizer_reports"/*; do
      echo "== $report" >&2
      cat "$report" >&2
    done
    status=1
  else
    echo "sanitizers: no reports" >&2
  fi
  exit "$status"
}
trap sanitizer_check_reports EXIT
