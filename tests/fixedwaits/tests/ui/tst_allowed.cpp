// Check fixture: one allowed wait.
void g()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
}
