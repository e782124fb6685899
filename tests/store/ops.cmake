# Suites of the message lists, local changes, queue and reminder passes.
tamsivane_test(store_ops_test LABEL store
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/queue_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/changes_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/lists_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/differential_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/plans_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/row_sets_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/search_pages_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/snooze_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/followups_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/scheduled_test.cpp
  DEPS tv_store tv_query
)
