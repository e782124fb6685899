# Folder sync, message reads, queued changes, folder changes and server
# rules: pure parts and scripted fakes (unit), and the backend against a
# private Dovecot (imap).
tamsivane_test(imap_sync_unit_test LABEL unit
  SOURCES sync_unit_test.cpp answer_limits_test.cpp
  DEPS imap_test_servers tv_imap)

tamsivane_test(imap_sync_test LABEL imap
  SOURCES sync_test.cpp
  DEPS imap_test_servers tv_imap)
