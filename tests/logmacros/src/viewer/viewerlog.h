/*
 * Starts a debug message tagged with the role; needs lcViewer in scope.
 */
#pragma once
#define VIEWER_LOG(role) qCDebug(lcViewer) << "[viewer]" << role
