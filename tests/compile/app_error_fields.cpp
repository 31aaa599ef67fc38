// Built by check_field_count.py with FIELDS defined: AppError::make must compile when it passes
// as many fields as the kind's message form has placeholders, and must not compile otherwise.
#include "error/app_error.h"

velk::AppError made() {
#if FIELDS == 0
    return velk::AppError::make(velk::ErrorKind::parse);
#elif FIELDS == 1
    return velk::AppError::make(velk::ErrorKind::parse, "json");
#elif FIELDS == 2
    return velk::AppError::make(velk::ErrorKind::parse, "json", std::string("detail"));
#else
    return velk::AppError::make(velk::ErrorKind::parse, "json", "detail", "one too many");
#endif
}
