#pragma once

#include "platform/async/async.h"
#include "platform/json/json.h"
#include "platform/net/http.h"

namespace tx {

class BackendClient;

struct FunctionResponse {
  int status = 0;
  Json data;  // decoded JSON for an application/json reply, else the body as a text value
  HttpHeaders headers;
};

// Server functions: POST <base>/functions/v1/<name> with a JSON body.
class FunctionsClient {
 public:
  explicit FunctionsClient(BackendClient& client) : client_(&client) {}
  // A status outside 2xx throws FunctionException(status, decoded body, reason phrase); a
  // transport failure throws FunctionException(0, the failure's text, "").
  QCoro::Task<FunctionResponse> invoke(QString name, Json body = Json::object(), HttpHeaders headers = {},
                                       HttpOptions options = {}) const;

 private:
  BackendClient* client_;
};

}  // namespace tx
