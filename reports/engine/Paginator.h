#pragma once

#include "reports/engine/PreparedReport.h"

namespace report {

class ReportSource;
struct ReportDefinition;

// Lays the definition's bands out over every row of the source, page after
// page. Even without rows the result has one page, with its page footer.
// Throws ReportError for a malformed expression or mask, a field the source
// lacks or a keep-together link to a band that does not exist.
PreparedReport paginate(const ReportDefinition& definition, const ReportSource& source);

} // namespace report
