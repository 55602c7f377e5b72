#pragma once

// Trace texts written by the validation layer.
inline constexpr const char16_t* kTraceUnexpected = u"想定しないエラーが発生しました。";
inline constexpr const char16_t* kTraceNewFailed = u"クラスの生成(new)に失敗しました。";
