#!/usr/bin/env bash
# Builds the fuzz preset and runs each fuzz target (the readers of outside input) for the
# given number of seconds (default 20). New inputs go to build-fuzz/corpus;
# the seeds in fuzz/corpus are only read. A crash leaves its input as
# build-fuzz/crash-* and makes the script fail.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-20}"
targets=(fuzz_plist_xml fuzz_plist_binary fuzz_plist_text fuzz_ae_reader fuzz_resource_map fuzz_version_resource fuzz_install_script fuzz_alias_record fuzz_string_values fuzz_nib fuzz_carbon_nib fuzz_rtf_reader fuzz_osa_compile fuzz_osa_storage fuzz_pasteboard fuzz_encrypted_data)

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target "${targets[@]}"

status=0
for target in "${targets[@]}"; do
  work="build-fuzz/corpus/${target}"
  mkdir -p "${work}"
  echo "== ${target}: ${seconds} s"
  if ! "build-fuzz/bin/${target}" "${work}" "fuzz/corpus/${target}" \
      -max_total_time="${seconds}" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
      -artifact_prefix="build-fuzz/${target}-" -print_final_stats=1; then
    status=1
  fi
done
exit "${status}"
