#pragma once

#include <QLoggingCategory>

// The link's numbered debug lines; off unless asked for, for example with
// QT_LOGGING_RULES="talvix.zeltotrace.link.debug=true".
Q_DECLARE_LOGGING_CATEGORY(zeltoLink)
