#include "functions.h"

#include "backend_client.h"
#include "rest.h"

namespace tx {

namespace {
// A large JSON body is parsed on a pool thread (see parseJsonOffThread).
QCoro::Task<Json> decodeFunctionBody(HttpResponse response) {
  if (response.mediaType() != "application/json") co_return Json(response.body.toStdString());
  if (response.body.trimmed().isEmpty()) co_return Json();
  bool readable = true;
  Json data;
  try {
    data = co_await parseJsonOffThread(response.body);
  } catch (const FormatException&) {
    // A success that cannot be read is no success; a refusal keeps its body as text.
    if (response.isSuccess()) throw;
    readable = false;
  }
  if (!readable) co_return Json(response.body.toStdString());
  co_return data;
}
}  // namespace

QCoro::Task<FunctionResponse> FunctionsClient::invoke(QString name, Json body, HttpHeaders headers,
                                                      HttpOptions options) const {
  HttpRequest request;
  request.method = "POST";
  request.url = QUrl(client_->functionsUrl().toString() + QLatin1Char('/') + name);
  for (const auto& h : headers) request.setHeader(h.first, h.second);
  if (request.header("content-type").isEmpty()) request.setHeader("Content-Type", "application/json");
  request.body = body.is_null() ? QByteArray() : dumpJson(body);

  HttpResponse response;
  try {
    response = co_await client_->send(std::move(request), options);
  } catch (const AbortedException&) {
    throw;  // an abort is the caller's own doing, not a failure of the function
  } catch (const Failure& transport) {
    throw FunctionException(0, Json(transport.text().toStdString()), QString());
  }
  Json data = co_await decodeFunctionBody(response);
  if (!response.isSuccess())
    throw FunctionException(response.status, std::move(data), QString::fromUtf8(response.reasonPhrase));
  co_return FunctionResponse{response.status, std::move(data), response.headers};
}

}  // namespace tx
