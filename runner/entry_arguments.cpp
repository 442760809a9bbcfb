/*
 * Decodes the command line strictly, keeping one entry per argument so that a bad one does not
 * shift those after it.
 */
#include "entry_arguments.h"

#include <QStringDecoder>

namespace orvane::runner {

std::vector<std::string> EntryArguments(int argc, const char* const* argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) {
    // A fresh decoder for each argument, so that one's error cannot mark the next.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(QByteArrayView(argv[i]));
    arguments.push_back(utf8.hasError() ? std::string() : text.toStdString());
  }
  return arguments;
}

}  // namespace orvane::runner
