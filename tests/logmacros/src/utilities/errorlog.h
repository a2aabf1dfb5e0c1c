/*
 * Starts a warning in the caller's category with the line of use.
 */
#pragma once
#define GLIM_ERROR(category) qCWarning(category) << "ERROR" << __LINE__
