# MIME, header parsing and sending: unit tests, and sending through a private
# Postfix (tests/servers/postfix-start.sh) and a scripted SMTP fake.
tamsivane_test(imap_mime_test LABEL unit
  SOURCES headers_test.cpp mime_test.cpp
  DEPS tv_imap)

tamsivane_test(imap_smtp_test LABEL smtp
  SOURCES smtp_test.cpp
  DEPS imap_test_servers tv_imap tv_ui_compose)
if(TARGET imap_smtp_test)
  target_compile_definitions(imap_smtp_test PRIVATE TAMSIVANE_SERVERS_DIR="${CMAKE_CURRENT_SOURCE_DIR}/../servers")
endif()
