/*
 * Defines the link's logging category, which passes warnings and worse by default.
 */
#include "traceaddin/LinkLog.h"

Q_LOGGING_CATEGORY(zeltoLink, "talvix.zeltotrace.link", QtWarningMsg)
