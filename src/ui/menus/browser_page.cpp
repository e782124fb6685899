/*
 * Builds a self-contained HTML page from a stored message body and hands it to the host to open.
 * message_html_for_browser drives the rest: it loads the body, picks a folder, names the file
 * after the message id, writes it, and opens it only once the write has succeeded. The fallback
 * folder is kept in a static for the life of the process and guarded by a mutex.
 */
#include "ui/menus/browser_page.hpp"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "store/bodies.hpp"
#include "util/files.hpp"
#include "util/unicode.hpp"

namespace ui::mail {

namespace {

constexpr size_t kIdChars = 40;

// A folder of ours that nobody else can enter, not a link.
bool private_folder(const std::filesystem::path& dir) {
  // lstat looks at the path itself, so a symbolic link fails the S_ISDIR test even when it points
  // at a directory. The mask 077 covers every group and other bit: mode 0750 leaves 050 and is
  // refused, 0700 leaves 0 and passes.
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

}  // namespace

std::string browser_page(std::string_view subject, const store::MessageBody& body) {
  std::string title;
  // Without any '<' the subject can't close the title element or open another tag.
  for (char c : subject)
    if (c != '<') title += c;
  std::string text;
  if (body.is_html) {
    text = body.content;
  } else {
    // Plain text keeps its line breaks inside pre, and each '<' is escaped so that the body can't
    // end the element early.
    text = "<pre>";
    for (char c : body.content) {
      if (c == '<')
        text += "&lt;";
      else
        text += c;
    }
    text += "</pre>";
  }
  return "<!doctype html><html><head>"
         "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; img-src * "
         "data: cid:; style-src 'unsafe-inline' *; font-src *\">"
         "<meta charset=\"utf-8\"><title>" +
         title + "</title></head><body>" + text + "</body></html>";
}

std::string browser_page_name(std::string_view message_id) {
  std::string kept;
  size_t n = 0, pos = 0;
  // The limit counts code points, not bytes, and next_code_point moves pos forward, so a
  // multi-byte letter is copied whole. The id "ab-1/2" gives "tamsivane-ab12.html".
  while (pos < message_id.size() && n < kIdChars) {
    const size_t start = pos;
    const char32_t c = util::next_code_point(message_id, pos);
    if (util::is_alphabetic(c) || util::is_numeric(c)) {
      kept.append(message_id.substr(start, pos - start));
      ++n;
    }
  }
  return "tamsivane-" + kept + ".html";
}

util::Result<std::filesystem::path> browser_page_folder() {
  if (const char* runtime = ::getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/') {
    const std::filesystem::path dir = std::filesystem::path(runtime) / "tamsivane";
    if (util::create_private_dir(dir).ok() && private_folder(dir)) return dir;
  }
  // Made once per run: a fresh name nobody could have planted.
  static std::mutex mutex;
  static std::filesystem::path made;
  std::lock_guard lock(mutex);
  // The remembered folder is checked again on every call; if it has been removed or its mode
  // opened up, a new one is made.
  if (!made.empty() && private_folder(made)) return made;
  std::error_code ec;
  const std::filesystem::path tmp = std::filesystem::temp_directory_path(ec);
  if (ec) return util::Error("Couldn't find the temporary folder.");
  // mkdtemp overwrites the six X characters in place, so the template has to be a writable string;
  // afterwards it holds the real path.
  std::string tmpl = (tmp / "tamsivane-pages-XXXXXX").string();
  if (!::mkdtemp(tmpl.data()))
    return util::Error(std::string("Couldn't make a private folder: ") + std::strerror(errno));
  made = tmpl;
  return made;
}

void message_html_for_browser(mod::App& app, const store::Message& message) {
  if (!app.store || !app.host) return;
  auto body = store::get_body(*app.store, message.id);
  // Two separate cases end here: the lookup failed, or it worked and there is no body for this id.
  if (!body.ok() || !*body) return;
  auto folder = browser_page_folder();
  if (!folder.ok()) return;
  const std::filesystem::path file = *folder / browser_page_name(message.id);
  if (!util::write_file_atomic(file, browser_page(message.subject, **body)).ok()) return;
  (void)app.host->open_file(file);
}

}  // namespace ui::mail
