export default function App() {
  return (
    <main className="flex min-h-screen items-center justify-center">
      <h1 className="text-2xl font-semibold" data-testid="app-title">
        PelloMarin Proctored CBT
      </h1>
    </main>
  );
}
