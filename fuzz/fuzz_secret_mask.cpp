// Masking a known secret in text from outside: the secret is planted in
// fuzzed text in every form a log carries it (as it is, URL-encoded with
// upper- and lower-case hex and with "+" for a blank, SQL-, JSON- and
// HTML-escaped, Base64 of itself and of "account:secret"), whole and cut at
// either end, and after the keys a password stands behind. No piece of
// kSecretPiece bytes of any form survives a secret that is not weak (but for
// pieces that read as ordinary text, and those of the account's Base64 that
// hold a character of the account); a weak one is still masked where a key
// names it.
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "base/secret_mask.h"
#include "fuzz_check.h"

namespace {

// Bytes taken from the input one at a time; zero once it is used up.
class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  std::string Text(size_t n) {
    n = std::min(n, size_ - at_);
    std::string s(reinterpret_cast<const char*>(data_ + at_), n);
    at_ += n;
    return s;
  }
  std::string Rest() { return Text(size_ - at_); }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// The encodings written here again, plainly, so that a form the masker
// forgets is a finding instead of a form both sides forget.
std::string UrlEncoded(const std::string& s, bool upperHex, bool plusForBlank) {
  std::string out;
  for (char c : s) {
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.' ||
        c == '~') {
      out += c;
    } else if (c == ' ' && plusForBlank) {
      out += '+';
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, upperHex ? "%%%02X" : "%%%02x", static_cast<unsigned char>(c));
      out += hex;
    }
  }
  return out;
}

// PHP's htmlspecialchars with its default flags.
std::string HtmlEscaped(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '&') {
      out += "&amp;";
    } else if (c == '"') {
      out += "&quot;";
    } else if (c == '\'') {
      out += "&#039;";
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else {
      out += c;
    }
  }
  return out;
}

// Each byte of `which` after an escape; a JSON escape writes control
// characters as \u00xx as well.
std::string Escaped(const std::string& s, const std::string& which, char escape, bool json) {
  std::string out;
  for (char c : s) {
    if (json && static_cast<unsigned char>(c) < 0x20) {
      char u[8];
      std::snprintf(u, sizeof u, "\\u%04x", static_cast<unsigned char>(c));
      out += u;
      continue;
    }
    if (which.find(c) != std::string::npos) out += escape;
    out += c;
  }
  return out;
}

// A form, and where the pieces that must not survive begin in it.
struct Form {
  std::string text;
  size_t checkedFrom = 0;
  bool base64 = false;  // its "=" padding is no character of the secret
};

std::vector<Form> Forms(const qx::KnownSecret& secret) {
  const std::string& s = secret.value;
  std::vector<Form> forms{{s},
                          {UrlEncoded(s, true, false)},
                          {UrlEncoded(s, false, false)},
                          {UrlEncoded(s, true, true)},
                          {HtmlEscaped(s)},
                          {Escaped(s, "'", '\'', false)},      // SQL
                          {Escaped(s, "'\\\"", '\\', false)},  // MySQL
                          {Escaped(s, "\"\\", '\\', true)},    // JSON
                          {Escaped(s, "\"\\/", '\\', true)},   // JSON as PHP writes it
                          {qx::Base64(s), 0, true}};
  if (!secret.account.empty()) {
    // Its characters from the first whose 6 bits all come from the secret;
    // the ones before tell only the account, which the prober knows.
    forms.push_back(
        {qx::Base64(secret.account + ":" + s), ((secret.account.size() + 1) * 8 + 5) / 6, true});
  }
  return forms;
}

std::string SurvivingPiece(const std::string& text, const std::vector<Form>& forms) {
  for (const Form& form : forms) {
    const std::string checked = form.base64 ? form.text.substr(0, form.text.find('=')) : form.text;
    for (size_t at = form.checkedFrom; at + qx::kSecretPiece <= checked.size(); ++at) {
      const std::string piece = checked.substr(at, qx::kSecretPiece);
      if (qx::ReadsAsOrdinaryText(piece)) continue;
      if (text.find(piece) != std::string::npos) return piece;
    }
  }
  return {};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in(data, size);
  const qx::KnownSecret secret{in.Text(in.Byte() % 40), in.Text(in.Byte() % 12), "fuzzed"};
  const std::string filler = in.Rest();
  if (secret.value.empty()) return 0;

  // Every form whole, then cut at its end and at its start, each between
  // pieces of the fuzzed text; the cuts leave at least a piece.
  const std::vector<Form> forms = Forms(secret);
  std::vector<std::string> planted;
  for (const Form& f : forms) {
    const std::string& form = f.text;
    planted.push_back(form);
    if (form.size() > qx::kSecretPiece) {
      const size_t keep = qx::kSecretPiece + filler.size() % (form.size() - qx::kSecretPiece);
      planted.push_back(form.substr(0, keep) + "...");
      planted.push_back(form.substr(form.size() - keep));
    }
  }
  for (const char* key : {"password=", "'db_pass' => '", "IDENTIFIED  BY '", "PASSWORD('", "-p",
                          "--password ", "mysql://root:", "<password>", "密码:"}) {
    planted.push_back(std::string(key) + secret.value);
  }
  std::string text;
  size_t from = 0;
  for (const std::string& p : planted) {
    const size_t n = filler.empty() ? 0 : (from * 7 + p.size()) % (filler.size() + 1);
    const size_t take = std::min(n, filler.size() - std::min(from, filler.size()));
    text += filler.substr(std::min(from, filler.size()), take) + p;
    from += take;
  }
  text += filler.substr(std::min(from, filler.size()));

  const std::string masked = qx::MaskSecrets(text, {secret});
  if (!qx::IsWeakSecret(secret.value)) {
    const std::string piece = SurvivingPiece(masked, forms);
    if (!piece.empty()) std::fprintf(stderr, "piece that survived: \"%s\"\n", piece.c_str());
    FUZZ_CHECK(piece.empty());
  }

  // A weak secret after a key, alone on its line: the key stays, its value goes.
  if (secret.value.find_first_of("'\"\\\r\n \t;,&)]}<") == std::string::npos &&
      secret.value != qx::kSecretMask && secret.value != "YES" && secret.value != "NO") {
    const std::string keyed = qx::MaskSecrets("x\npassword='" + secret.value + "'\ny", {secret});
    FUZZ_CHECK(keyed == "x\npassword='********'\ny");
  }
  return 0;
}
