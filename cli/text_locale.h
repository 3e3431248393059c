// Which encoding the text commands take by default: the locale's, read
// from the environment.
#pragma once

namespace mirelo_cli {

// Whether the locale names UTF-8 as its codeset. It is the first of
// LC_ALL, LC_CTYPE and LANG that is set and not empty, as the C library
// would choose it; its codeset is what stands between "." and "@" or the
// end ("C.UTF-8", "lv_LV.utf8", "en_US.UTF-8@euro"), or the whole name
// when it holds no "." ("UTF-8"), matched in any case, with or without
// the hyphen. No locale, "C", "POSIX" and any other codeset are not
// UTF-8. Only the variables are read: setlocale is never called, so that
// messages, numbers and the C library's character classes stay those of
// the C locale whatever the environment says.
bool LocaleIsUtf8();

}  // namespace mirelo_cli
