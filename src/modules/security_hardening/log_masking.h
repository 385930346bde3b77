#pragma once
// Hiding secrets before a secure-log entry is stored.

#include <map>
#include <string>
#include <string_view>

namespace hx::security_hardening {

// Every value that follows a secret word and a separator becomes "***"; the word, the separator
// and the blanks around it stay. The secret words are password, passwd, pwd, pass, token,
// secret, key, authorization, auth and credential, in any letter case and also at the end of a
// longer word ("api_key", "api-key", "access_token"); a closing quote may follow the word (a JSON
// or quoted key), then blanks, then ':' or '='. So "password=x", "Password: x",
// {"password":"x"} and "api-key: x" all hide x. A value runs to white space, '&', ';', ',' or the
// end; one opening with '"' or '\'' runs through its closing quote (or to the end when there is
// none); an empty value is replaced too. After an authorization word, a scheme (Bearer, Basic,
// Digest) stays and the credential after it is hidden; "Bearer" followed by blanks hides the
// token after it wherever it stands.
std::string mask_message(std::string_view message);

// Values under keys that name a secret (pass, pwd, token, secret, key, auth, credential or
// cookie anywhere in the key, in any letter case) become "***"; the others are masked as
// messages are.
std::map<std::string, std::string> mask_metadata(
    const std::map<std::string, std::string>& metadata);

}  // namespace hx::security_hardening
