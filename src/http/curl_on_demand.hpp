// libcurl loaded on first use (curl_on_demand.cpp): linked into a part in
// place of libcurl itself, the curl functions it calls load the library the
// first time one of them is called.
#pragma once

namespace http {

// Whether libcurl was loaded (curl_global_init alone doesn't load it).
bool curl_loaded();

}  // namespace http
