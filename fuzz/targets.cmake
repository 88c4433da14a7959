# The fuzz targets, shared by the libFuzzer build (fuzz/CMakeLists.txt) and
# the replay tests of the normal build (tests/fuzz_replay). Each target is
# fuzz/<name>.cpp with its seeds in fuzz/corpus/<name> and the inputs that
# once failed in fuzz/regressions/<name>.
set(TAVRI_FUZZ_TARGETS
  message_report_fuzz
  fetch_reply_fuzz
  imap_framing_fuzz
  imap_line_reader_fuzz
  stored_cache_fuzz
  header_decoding_fuzz
  mail_dates_fuzz
  html_text_fuzz
  attachment_name_fuzz
  outgoing_message_fuzz
  autoconfig_file_fuzz)

# Targets that drive the session against the scripted TLS test server.
set(TAVRI_FUZZ_TARGETS_WITH_SERVER imap_framing_fuzz)
set(TAVRI_FUZZ_SERVER_SOURCES
  ${CMAKE_SOURCE_DIR}/tests/support/scripted_imap_server.cpp
  ${CMAKE_SOURCE_DIR}/tests/support/test_certificates.cpp)
