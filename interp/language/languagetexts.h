#pragma once
// Operator texts of the language driver (UTF-8).

// Message for an error code that the error-text list (#9049) has no entry for; %1 the code.
constexpr char kUnknownErrorText[] = "未知错误代码:%1";
