/*
 * Turns an error's code into a Chinese sentence and appends the error's own message in full-width
 * brackets. explainError looks the code up and uses the caller's fallback when there is no
 * sentence for it. explainSearchError words the two codes that depend on the typed query itself
 * and hands the others to explainError without a fallback.
 */
#include "app/shell/error_texts.h"

#include <string>

namespace app {
namespace {

std::string_view sentenceFor(common::ErrorCode code) {
  using common::ErrorCode;
  switch (code) {
    case ErrorCode::DamagedIndex: return "索引库已损坏，请用「设置 → 重置索引」重建";
    case ErrorCode::NoAccess: return "没有读写这里的权限，或磁盘是只读的";
    case ErrorCode::DiskFull: return "磁盘空间已满，请清理出空间后再试";
    case ErrorCode::DiskError: return "读写磁盘时出错，磁盘可能已拔出或已损坏";
    case ErrorCode::Busy: return "索引库正被其他程序占用，请稍后再试";
    case ErrorCode::BadQuery: return "搜索语句的写法有误";
    case ErrorCode::OtherRun: return "另一个程序正在更新索引，请稍后再试";
    case ErrorCode::TooBig: return "文件超过了大小上限";
    // No sentence here: for TooLong and None the empty result sends explainError to its fallback.
    case ErrorCode::ShortTerms:
    case ErrorCode::TooLong:
    case ErrorCode::None: break;
  }
  return {};
}

std::string withTechnical(std::string_view sentence, const common::Error& e) {
  std::string out(sentence);
  // Without a message the sentence stands alone instead of ending in empty brackets.
  if (!e.message.empty()) out += "（" + e.message + "）";
  return out;
}

}  // namespace

std::string explainError(const common::Error& e, std::string_view fallback) {
  // The window's own texts (short terms) are Chinese already.
  if (e.code == common::ErrorCode::ShortTerms) return e.message;
  std::string_view sentence = sentenceFor(e.code);
  if (sentence.empty()) sentence = fallback.empty() ? std::string_view("出现未知错误") : fallback;
  return withTechnical(sentence, e);
}

std::string explainSearchError(const common::Error& e, store::SearchMode mode) {
  if (e.code == common::ErrorCode::TooLong) {
    return withTechnical("搜索内容过长，最多 " + std::to_string(store::kMaxQueryChars) +
                             " 个字，请缩短后再搜索",
                         e);
  }
  if (e.code != common::ErrorCode::BadQuery) return explainError(e);
  if (mode == store::SearchMode::Regex) {
    return withTechnical("正则表达式写法有误，请检查括号和转义", e);
  }
  return withTechnical("高级搜索语法有误，请检查引号、括号和 AND/OR/NOT", e);
}

}  // namespace app
