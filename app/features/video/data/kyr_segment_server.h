#pragma once

#include "platform/media/video_player.h"
#include "platform/net/loopback_http_server.h"

#include <QByteArray>
#include <QString>

// Serves one in-memory MP4 segment to the platform video player over loopback HTTP, guarded by a
// random token in the URL. One server per segment; it lives until its player is released.

// A video player (created, not initialised) reading the segment from a server of its own. Empty
// bytes: ArgumentError "KYR segment is empty.". A failed bind passes its failure on.
QCoro::Task<tx::VideoPlayerPtr> createKyrSegmentController(QByteArray bytes);

// Closes the player's server, dropping open connections; nothing for a player without one.
QCoro::Task<> releaseKyrSegmentController(tx::VideoPlayerPtr player);

// Servers alive now (for tests and diagnostics).
int kyrSegmentServerCount();

// 12 secure random bytes as base64url without padding: 16 characters.
QString makeKyrAccessToken();

// "http://127.0.0.1:<port>/kyr-segment.mp4?t=<token>"
QUrl kyrSegmentUrl(quint16 port, const QString& token);

// The answer to one request for a segment (pure: any request, any bytes).
tx::LoopbackResponse handleKyrSegmentRequest(const tx::LoopbackRequest& request, const QByteArray& bytes,
                                             const QString& token);
