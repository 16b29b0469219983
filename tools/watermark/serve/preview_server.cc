/*
 * Runs a local live preview of one definition. Start builds the watcher, the findings runner, a
 * viewer thread that owns the Preview, and last the HTTP server, because each later part calls
 * into the earlier ones. A save reaches OnFilesChanged, which posts one Reload to the viewer
 * thread. Reload stores the status under state_mu_, submits lint and check when the snapshot is
 * new, and publishes the state as an event. Requests that pass Refusal are answered from that
 * shared state, or by a task posted to the viewer thread while the request thread waits; Stop
 * closes events and the server first and joins the viewer thread last.
 */
#include "tools/watermark/serve/preview_server.h"

#include <sys/random.h>

#include <condition_variable>
#include <ctime>
#include <future>
#include <utility>

#include "tools/watermark/json/json.h"
#include "tools/watermark/serve/page_assets.h"

namespace wmtool {
namespace {

// A burst of saves is read once: this long after its last event (and at
// most kLongestBurst after its first).
constexpr std::chrono::milliseconds kQuiet{12};
constexpr std::chrono::milliseconds kLongestBurst{250};
// The findings wait until the saves pause: each save ends the run of the
// one before, and lint and check take longer than a draw.
constexpr std::chrono::milliseconds kFindingsDelay{400};
// Handed to FindingsRunner as the longest one lint and check run may take: two minutes.
constexpr std::chrono::milliseconds kFindingsLimit{120000};
// An open page's stream says something at least this often.
constexpr std::chrono::milliseconds kKeepAlive{10000};

// What the page may load, and from where: only this server, no inline
// code, no frames.
constexpr char kContentPolicy[] =
    "default-src 'none'; script-src 'self'; style-src 'self'; "
    "img-src 'self' blob: data:; connect-src 'self'; base-uri 'none'; "
    "form-action 'none'; frame-ancestors 'none'";

// Writes local time in the form ReadPreviewSettings parses back (YYYY-MM-DDTHH:MM:SS), so a time
// from the command line reaches check and the page unchanged.
std::string LocalTimeText(std::time_t t) {
  std::tm local{};
  ::localtime_r(&t, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
  return text;
}

// The view options that check takes, for the settings the page shows.
std::vector<std::string> CheckArguments(const ViewOptions& view) {
  std::vector<std::string> args;
  // Each option becomes two arguments, flag then value; a preference {"dark", true} becomes
  // "--pref" "dark=true", and options left unset add nothing.
  const auto add = [&args](const char* name, const std::string& value) {
    args.push_back(name);
    args.push_back(value);
  };
  if (view.user) add("--user", *view.user);
  if (view.time) add("--time", LocalTimeText(*view.time));
  if (view.file) add("--file", *view.file);
  if (view.component) add("--component", *view.component);
  if (view.root) add("--root", *view.root);
  if (view.path) add("--path", *view.path);
  for (const std::string& property : view.properties)
    add("--property", property);
  for (const auto& preference : view.preferences) {
    add("--pref", preference.first + (preference.second ? "=true" : "=false"));
  }
  return args;
}

// A request without "side" means the screen; any value other than "screen" or "print" returns
// false and leaves *side as it was.
bool SideOf(const http::Request& request, PreviewSide* side) {
  const std::string text = request.Query("side").value_or("screen");
  if (text == "screen") {
    *side = PreviewSide::kScreen;
  } else if (text == "print") {
    *side = PreviewSide::kPrint;
  } else {
    return false;
  }
  return true;
}

}  // namespace

std::string MakeRunToken() {
  unsigned char bytes[16];
  size_t got = 0;
  // getrandom may fill fewer bytes than asked, so it is called again for the rest; a failure or a
  // zero return gives the empty token that Start refuses.
  while (got < sizeof bytes) {
    const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n <= 0) return "";
    got += static_cast<size_t>(n);
  }
  static const char kHex[] = "0123456789abcdef";
  std::string token;
  // Each byte becomes two lowercase hex digits, high half first: 0xA7 becomes "a7", so the 16
  // bytes give 32 characters.
  for (const unsigned char b : bytes) {
    token += kHex[b >> 4];
    token += kHex[b & 15];
  }
  return token;
}

// last_change_ starts at construction, so IdleFor counts a server that never saw a save as idle
// from its start.
PreviewServer::PreviewServer(const Config& config)
    : config_(config),
      token_(MakeRunToken()),
      last_change_(std::chrono::steady_clock::now()),
      events_(kKeepAlive) {}

std::unique_ptr<PreviewServer> PreviewServer::Start(const Config& config,
                                                    std::string* error) {
  // The order below matters: the viewer's first Reload calls watcher_ and findings_runner_, so
  // both exist before StartViewer, and the HTTP server comes last so no request arrives before
  // there is a preview to draw.
  std::unique_ptr<PreviewServer> server(new PreviewServer(config));
  if (server->token_.empty()) {
    *error = "the system gives no random bytes for the page's secret";
    return nullptr;
  }
  PreviewServer* self = server.get();
  // The callback ignores which files changed: any save leads to a full reload.
  server->watcher_ = FileWatcher::Start(
      [self](const std::vector<std::string>&) { self->OnFilesChanged(); },
      kQuiet, kLongestBurst, error);
  if (!server->watcher_) return nullptr;
  server->findings_runner_.reset(new FindingsRunner(
      config.program, kFindingsLimit,
      [self](uint64_t generation, std::vector<PreviewFinding> findings,
             std::string failure) {
        self->OnFindings(generation, std::move(findings), std::move(failure));
      }));
  // Returns only after the viewer thread has read the definition once, or with the reason it could
  // not.
  if (!server->StartViewer(error)) return nullptr;

  http::ServerOptions options;
  options.address = config.serve.listen;
  options.port = static_cast<uint16_t>(config.serve.port);
  options.max_connections = 32;
  options.max_header_bytes = 16 * 1024;
  options.max_body_bytes = 0;
  options.idle_timeout_seconds = 30;
  server->http_ = http::Server::Start(
      options,
      [self](const http::Request& request) { return self->Handle(request); },
      error);
  if (!server->http_) return nullptr;
  // Known only once the server listens (the port may have been chosen by the system).
  server->authority_ = server->http_->authority();
  server->origin_ = server->http_->origin();
  // Handler threads may run before this line; until this release store, Refusal answers 503
  // instead of reading authority_ and origin_ half written.
  server->serving_.store(true, std::memory_order_release);
  return server;
}

PreviewServer::~PreviewServer() { Stop(); }

std::string PreviewServer::url() const { return origin_ + "/?token=" + token_; }

bool PreviewServer::IdleFor(std::chrono::steady_clock::duration idle) const {
  const auto now = std::chrono::steady_clock::now();
  // A request in progress, a recent request, or a recent save keeps the server busy; any one of
  // them makes the answer false.
  if (!http_ || http_->ActiveRequests() > 0) return false;
  if (now - http_->LastActivity() < idle) return false;
  std::lock_guard<std::mutex> lock(state_mu_);
  return now - last_change_ >= idle;
}

void PreviewServer::Stop() {
  // Only the first call proceeds, so the destructor's call after an explicit Stop does nothing.
  // Each step ends a source of work before the viewer thread is joined.
  if (stopping_.exchange(true)) return;
  events_.Close();
  if (http_) http_->Stop();
  watcher_.reset();
  findings_runner_.reset();
  Post([] {});  // wakes the loop to see stopping_
  if (viewer_thread_.joinable()) viewer_thread_.join();
}

bool PreviewServer::StartViewer(std::string* error) {
  // The promise carries the viewer's startup failure, empty on success, back to this thread, which
  // blocks in get() until ViewerMain reports.
  std::promise<std::string> started;
  std::future<std::string> result = started.get_future();
  viewer_thread_ = std::thread([this, &started] {
    ViewerMain(
        [&started](const std::string& failure) { started.set_value(failure); });
  });
  *error = result.get();
  if (error->empty()) return true;
  // On failure ViewerMain has already returned, so the join does not wait.
  viewer_thread_.join();
  return false;
}

void PreviewServer::ViewerMain(
    std::function<void(const std::string&)> started) {
  std::string error;
  std::unique_ptr<Preview> preview =
      Preview::Create(config_.definition, config_.view, &error);
  if (!preview) {
    started(error);
    return;
  }
  // preview_ is read only on the viewer thread, so no lock guards it; world_ is read by posting
  // threads, so it is set under viewer_mu_.
  preview_ = preview.get();
  {
    std::lock_guard<std::mutex> lock(viewer_mu_);
    world_ = &preview->viewer().world();
  }
  // The first read and its state are ready before Start returns and before the server takes
  // requests.
  Reload();
  started("");
  // Runs the world's tasks until Stop sets stopping_; Stop's empty Post wakes it to see the flag.
  preview->viewer().RunUntil([this] { return stopping_.load(); }, 0);
  {
    std::lock_guard<std::mutex> lock(viewer_mu_);
    // Cleared before the preview is destroyed, so Post refuses new tasks from here on.
    world_ = nullptr;
  }
  // Tasks still queued run while the viewer shuts down: they find no
  // preview and answer so.
  preview_ = nullptr;
  preview.reset();
}

bool PreviewServer::Post(std::function<void()> task) {
  std::lock_guard<std::mutex> lock(viewer_mu_);
  // False both after the viewer has ended and when the world refuses the task.
  return world_ != nullptr && world_->PostTask(std::move(task));
}

http::Response PreviewServer::OnViewer(
    std::function<http::Response(Preview&)> answer) {
  struct Call {
    std::mutex mu;
    std::condition_variable cv;
    bool done = false;
    http::Response response;
  };
  // Shared with the task so that, after a timed-out wait has returned, the task can still store
  // its answer into memory that is alive.
  auto call = std::make_shared<Call>();
  const bool posted = Post([this, call, answer = std::move(answer)] {
    http::Response response =
        preview_ != nullptr
            ? answer(*preview_)
            : http::Response::Error(503, "the preview is stopping");
    std::lock_guard<std::mutex> lock(call->mu);
    call->response = std::move(response);
    call->done = true;
    call->cv.notify_all();
  });
  if (!posted) return http::Response::Error(503, "the preview is stopping");
  std::unique_lock<std::mutex> lock(call->mu);
  // On timeout the task still runs later; its response is simply dropped.
  if (!call->cv.wait_for(lock, std::chrono::milliseconds(kDrawWaitMs),
                         [&] { return call->done; })) {
    return http::Response::Error(503, "the drawing took too long");
  }
  return std::move(call->response);
}

void PreviewServer::OnFilesChanged() {
  {
    std::lock_guard<std::mutex> lock(state_mu_);
    last_change_ = std::chrono::steady_clock::now();
  }
  // Saves that come while a reload waits are read by it.
  if (reload_queued_.exchange(true)) return;
  // If the task cannot be posted, the flag is cleared so a later save tries again instead of being
  // skipped forever.
  if (!Post([this] {
        reload_queued_ = false;
        if (preview_ != nullptr) Reload();
      })) {
    reload_queued_ = false;
  }
}

void PreviewServer::Reload() {
  // Runs on the viewer thread, from ViewerMain or from a posted task that has checked preview_.
  Preview& preview = *preview_;
  const PreviewStatus status = preview.Reload();
  // The files to watch come from the definition just read, so a save that names a new picture file
  // has that file watched from now on.
  watcher_->SetFiles(preview.WatchedFiles());
  // lint and check read the snapshot: only a new one has new findings.
  const bool new_snapshot = preview.snapshot_generation() == status.generation;
  {
    std::lock_guard<std::mutex> lock(state_mu_);
    status_ = status;
    text_ = preview.text();
    // The page shows findings as pending from here until OnFindings answers for this or a later
    // generation.
    if (new_snapshot) findings_pending_ = true;
  }
  if (new_snapshot) {
    const std::string& folder = config_.definition.base_folder;
    // Submitted with a delay so a quick run of saves replaces the waiting run instead of starting
    // one each; an empty base folder runs lint and check in the current directory.
    findings_runner_->Submit(
        {status.generation, preview.snapshot_path(),
         folder.empty() ? "." : folder, CheckArguments(preview.recent().view)},
        kFindingsDelay);
  }
  PublishState();
  // The pages ask for the pictures as soon as they hear of the new state:
  // drawn now, while the news travels, they are ready when asked for.
  // The print side comes after requests that arrive meanwhile (the
  // screen picture's above all): a task of its own, queued behind them.
  if (!status.ok) return;
  // Only an ok reload draws ahead; a failed one leaves the problems to the page.
  preview.DrawAhead(PreviewSide::kScreen);
  Post([this] {
    if (preview_ != nullptr) preview_->DrawAhead(PreviewSide::kPrint);
  });
}

void PreviewServer::OnFindings(uint64_t generation,
                               std::vector<PreviewFinding> findings,
                               std::string failure) {
  {
    std::lock_guard<std::mutex> lock(state_mu_);
    // Called on the findings runner's thread, so every field is written under state_mu_ before the
    // state is published.
    findings_generation_ = generation;
    findings_pending_ = false;
    findings_ = std::move(findings);
    findings_failure_ = std::move(failure);
  }
  PublishState();
}

void PreviewServer::PublishState() {
  // An event's data is one line: the JSON without the line breaks and
  // indentation between its tokens (a string holds none unescaped).
  const std::string json = StateJson(false);
  // Drops each line break together with the spaces that follow it: "{\n  \"ok\": true" becomes
  // "{\"ok\": true".
  std::string line;
  line.reserve(json.size());
  for (size_t i = 0; i < json.size(); ++i) {
    if (json[i] != '\n') {
      line += json[i];
      continue;
    }
    while (i + 1 < json.size() && json[i + 1] == ' ') ++i;
  }
  events_.Publish(line);
}

// Page facts (scenes, shapes, the command line's defaults) are sent only for /state; the events
// carry just the status and findings, which change on every reload.
std::string PreviewServer::StateJson(bool with_page_facts) const {
  Json json = Json::Object();
  {
    std::lock_guard<std::mutex> lock(state_mu_);
    Json problems = Json::Array();
    for (const PreviewProblem& p : status_.problems) {
      problems.Add(Json::Object()
                       .Set("file", p.file)
                       .Set("line", static_cast<double>(p.line))
                       .Set("message", p.message));
    }
    Json items = Json::Array();
    for (const PreviewFinding& f : findings_) {
      items.Add(Json::Object()
                    .Set("source", f.source)
                    .Set("line", static_cast<double>(f.line))
                    .Set("message", f.message));
    }
    json.Set("generation", static_cast<double>(status_.generation))
        .Set("ok", status_.ok)
        .Set("problems", std::move(problems))
        .Set("findings",
             Json::Object()
                 .Set("generation", static_cast<double>(findings_generation_))
                 .Set("pending", findings_pending_)
                 .Set("failure", findings_failure_)
                 .Set("items", std::move(items)));
  }
  if (with_page_facts) {
    const ViewOptions& view = config_.view;
    Json scenes = Json::Array();
    for (const SceneKind& kind : SceneKinds()) scenes.Add(kind.name);
    Json shapes = Json::Array();
    const std::string first = DefaultShapeText(view);
    // Tells the page whether the command line's shape is among those offered, so it can show that
    // shape even when it is not.
    bool offered = false;
    for (const auto& shape : OfferedShapes()) {
      offered = offered || shape.first == first;
      shapes.Add(
          Json::Object().Set("shape", shape.first).Set("name", shape.second));
    }
    Json properties = Json::Array();
    for (const std::string& p : view.properties) properties.Add(p);
    json.Set("definition", BaseName(config_.definition.url))
        .Set("scenes", std::move(scenes))
        .Set("shapes", std::move(shapes))
        .Set("defaults",
             Json::Object()
                 .Set("scene", view.scene->name)
                 .Set("shape", first)
                 .Set("shape_offered", offered)
                 .Set("user", view.user.value_or(""))
                 .Set("time", view.time ? LocalTimeText(*view.time) : "")
                 .Set("file", view.file.value_or(""))
                 .Set("properties", std::move(properties)));
  }
  return json.Dump();
}

// Checks run from cheapest to the token; a default response means the request passes, since Handle
// only looks for a status other than 200.
http::Response PreviewServer::Refusal(const http::Request& request) const {
  if (!serving_.load(std::memory_order_acquire)) {
    return http::Response::Error(503, "the preview is starting");
  }
  if (!http::HostNamesServer(request, *http_)) {
    return http::Response::Error(
        403, "the Host header does not name this server (" + authority_ + ")");
  }
  const std::optional<std::string> origin = request.Header("origin");
  // A request without Origin passes here; only the event stream demands one.
  if (origin && *origin != origin_) {
    return http::Response::Error(403, "requests from another site are refused");
  }
  const std::optional<std::string> token = request.Query("token");
  if (!token || !http::SecretsEqual(*token, token_)) {
    return http::Response::Error(
        403,
        "the request does not carry this run's token; open the address "
        "the command printed");
  }
  // Handle treats this response's status of 200 as no refusal.
  return http::Response{};
}

http::Response PreviewServer::Handle(const http::Request& request) {
  http::Response refused = Refusal(request);
  if (refused.status != 200) return refused;
  const std::string& path = request.path;
  if (path == "/events") {
    // An event stream is read with a POST, which a browser sends with its
    // page's Origin always: a stream opened from another site is refused
    // above, and one without an Origin here.
    if (request.method != "POST") {
      return http::Response::Error(405, "the events are read with POST");
    }
    if (!request.Header("origin")) {
      return http::Response::Error(403, "the event stream needs an Origin");
    }
    http::Response response;
    response.content_type = "text/event-stream";
    // The stream lives past this call; Close in Stop ends every subscribed stream.
    response.stream = events_.Subscribe();
    return response;
  }
  // HEAD is let through with GET; the body is produced the same way.
  if (request.method != "GET" && request.method != "HEAD") {
    return http::Response::Error(405, "only GET is answered here");
  }
  if (path == "/" || path == "/index.html") {
    const PageAsset* page = FindPageAsset("index.html");
    std::string html = page->Text();
    // 9 is the length of "{{TOKEN}}"; the search starts over after each replacement, which ends
    // because a hex token cannot contain the placeholder.
    for (size_t at; (at = html.find("{{TOKEN}}")) != std::string::npos;) {
      html.replace(at, 9, token_);
    }
    http::Response response = http::Response::Bytes(page->content_type, html);
    // Only the page needs the policy; the script and style it loads come from this server.
    response.headers.emplace_back("Content-Security-Policy", kContentPolicy);
    return response;
  }
  if (path == "/preview.js" || path == "/preview.css") {
    const PageAsset* asset = FindPageAsset(path.substr(1));
    return http::Response::Bytes(asset->content_type, asset->Text());
  }
  // A call for the whole state, page facts included, made by a page as it opens.
  if (path == "/state") return http::Response::Json(StateJson(true));
  if (path == "/definition") {
    std::shared_ptr<const std::string> text;
    {
      std::lock_guard<std::mutex> lock(state_mu_);
      // Copies the shared pointer under the lock and sends the text outside it, so a reload can
      // replace text_ while this text is still being sent.
      text = text_;
    }
    if (!text)
      return http::Response::Error(404, "the definition has not been read");
    return http::Response::Bytes("text/plain; charset=utf-8", *text);
  }
  if (path == "/picture" || path == "/explain") {
    PreviewSettings settings;
    std::string error;
    PreviewSide side = PreviewSide::kScreen;
    // Both query checks run on the request thread, so a bad query is answered 400 without waiting
    // for the viewer.
    if (!SideOf(request, &side)) {
      return http::Response::Error(400, "side: 'screen' or 'print'");
    }
    if (!ReadPreviewSettings(request, config_.view, &settings, &error)) {
      return http::Response::Error(400, error);
    }
    if (path == "/explain") {
      // The settings and side are captured by value, because the task may outlive this request
      // after a timed-out wait.
      return OnViewer([settings, side](Preview& preview) {
        std::string json;
        std::string failure;
        if (!preview.Explain(settings, side, &json, &failure)) {
          return http::Response::Error(409, failure);
        }
        return http::Response::Json(std::move(json));
      });
    }
    return OnViewer([settings, side](Preview& preview) {
      std::string png;
      std::string failure;
      uint64_t generation = 0;
      if (!preview.Picture(settings, side, &png, &generation, &failure)) {
        return http::Response::Error(409, failure);
      }
      http::Response response =
          http::Response::Bytes("image/png", std::move(png));
      // Tells the page which reload the picture was drawn from, so it can match it against the
      // generation in the events.
      response.headers.emplace_back("X-Generation", std::to_string(generation));
      return response;
    });
  }
  // Any other path, including those the page never asks for, is answered 404 after the token
  // checks.
  return http::Response::Error(404, "no such page: " + path);
}

}  // namespace wmtool
